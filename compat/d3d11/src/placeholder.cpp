// the layer is assembled from the files under src/
