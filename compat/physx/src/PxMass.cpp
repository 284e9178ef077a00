// Mass properties of shapes and the extension that gives a body its mass from them.
#include "PxInternal.h"

namespace physx {
namespace internal {
namespace {

// Volume integrals of a closed, consistently wound triangle surface (sum of the tetrahedra it
// forms with the origin). Works in double: thin hulls lose everything in float.
void polyhedronMass( const std::vector<PxVec3> &vertices, const std::vector<PxU32> &triangles, const PxMeshScale &scale, PxReal &volume,
	btVector3 &centre, btMatrix3x3 &inertia ) {
	// Sums are kept undivided until the loop ends: vol6 is six times the signed volume, first is
	// 24 times the first moment (det/6 times the centroid s/4), and second already carries its
	// 1/120.
	double vol6 = 0, first[3] = { 0, 0, 0 }, second[3][3] = { { 0 } };
	// Indices left over after the last full triple are ignored.
	for ( size_t t = 0; t + 2 < triangles.size(); t += 3 ) {
		double v[3][3];
		for ( int k = 0; k < 3; ++k ) {
			// Scaling the vertices first lets non-uniform scales flow through volume, centre and
			// inertia without a separate correction.
			const PxVec3 p = scale.apply( vertices[triangles[t + k]] );
			v[k][0] = p.x;
			v[k][1] = p.y;
			v[k][2] = p.z;
		}
		const double det = v[0][0] * ( v[1][1] * v[2][2] - v[1][2] * v[2][1] ) - v[0][1] * ( v[1][0] * v[2][2] - v[1][2] * v[2][0] ) +
						   v[0][2] * ( v[1][0] * v[2][1] - v[1][1] * v[2][0] );
		vol6 += det;
		double s[3];
		for ( int i = 0; i < 3; ++i ) {
			s[i] = v[0][i] + v[1][i] + v[2][i];
			first[i] += det * s[i];
		}
		// Second moments of the tetrahedron (0, a, b, c): det/120 * (s s^T + sum of v v^T).
		for ( int i = 0; i < 3; ++i )
			for ( int j = 0; j < 3; ++j )
				second[i][j] += det / 120.0 * ( s[i] * s[j] + v[0][i] * v[0][j] + v[1][i] * v[1][j] + v[2][i] * v[2][j] );
	}
	// Inward winding (or a mirroring scale) flips every term alike.
	const double sign = vol6 < 0 ? -1.0 : 1.0;
	const double vol = sign * vol6 / 6.0;
	volume = PxReal( vol );
	// An empty or flat mesh ends here, before the divisions by vol below.
	if ( vol <= 0 ) {
		centre.setZero();
		inertia.setIdentity();
		return;
	}
	double c[3];
	for ( int i = 0; i < 3; ++i )
		c[i] = sign * first[i] / 24.0 / vol;
	double cov[3][3];
	// Moves the second moments from the origin to the centre of mass by subtracting the c c^T
	// term.
	for ( int i = 0; i < 3; ++i )
		for ( int j = 0; j < 3; ++j )
			cov[i][j] = ( sign * second[i][j] - vol * c[i] * c[j] ) / vol; // per unit volume, about the centre
	const double trace = cov[0][0] + cov[1][1] + cov[2][2];
	centre.setValue( btScalar( c[0] ), btScalar( c[1] ), btScalar( c[2] ) );
	// Inertia is the trace on the diagonal minus the covariance. A unit cube has 1/12 on each
	// covariance diagonal, so the trace is 1/4 and each moment is 1/4 - 1/12 = 1/6.
	for ( int i = 0; i < 3; ++i )
		for ( int j = 0; j < 3; ++j )
			inertia[i][j] = btScalar( vol * ( ( i == j ? trace : 0.0 ) - cov[i][j] ) );
}

} // namespace

// Density is taken as 1, so mass equals volume and the caller multiplies by the real density. The
// centre stays zero for the primitives, which are symmetric about their own origin; only a convex
// mesh moves it.
bool shapeMassProperties( const GeometryStore &g, PxReal &volume, btVector3 &centre, btMatrix3x3 &inertia ) {
	centre.setZero();
	inertia.setIdentity();
	switch ( g.type ) {
	case PxGeometryType::eSPHERE: {
		const PxReal r = g.sphere.radius;
		volume = 4.0f / 3.0f * PxPi * r * r * r;
		const PxReal i = 0.4f * volume * r * r;
		inertia = btMatrix3x3( i, 0, 0, 0, i, 0, 0, 0, i );
		return true;
	}
	case PxGeometryType::eBOX: {
		const PxVec3 h = g.box.halfExtents;
		volume = 8.0f * h.x * h.y * h.z;
		// Half extents 1, 2, 3 give volume 48 and k = 16, so the moment about X is 16 * (4 + 9) =
		// 208.
		const PxReal k = volume / 3.0f;
		inertia =
			btMatrix3x3( k * ( h.y * h.y + h.z * h.z ), 0, 0, 0, k * ( h.x * h.x + h.z * h.z ), 0, 0, 0, k * ( h.x * h.x + h.y * h.y ) );
		return true;
	}
	case PxGeometryType::eCAPSULE: {
		// A cylinder along X plus two hemispheres whose centres of mass sit 3r/8 past its ends.
		const PxReal r = g.capsule.radius, h = g.capsule.halfHeight;
		const PxReal cylinder = PxPi * r * r * 2.0f * h;
		const PxReal spheres = 4.0f / 3.0f * PxPi * r * r * r;
		volume = cylinder + spheres;
		const PxReal axial = cylinder * r * r * 0.5f + spheres * 0.4f * r * r;
		// The hemisphere term is 0.4r² about the sphere centre, shifted to its own centroid and
		// then out by h + 3r/8; the 9r²/64 parts cancel, leaving h² + 0.75hr.
		const PxReal across = cylinder * ( r * r / 4.0f + h * h / 3.0f ) + spheres * ( 0.4f * r * r + h * h + 0.75f * h * r );
		inertia = btMatrix3x3( axial, 0, 0, 0, across, 0, 0, 0, across );
		return true;
	}
	case PxGeometryType::eCONVEXMESH: {
		const auto *mesh = static_cast<const ConvexMeshImpl *>( g.convex.convexMesh );
		polyhedronMass( mesh->vertices, mesh->triangles, g.convex.scale, volume, centre, inertia );
		// Tests the float result, so a volume too small for PxReal also counts as none.
		return volume > 0;
	}
	default:
		volume = 0;
		return false;
	}
}

} // namespace internal

namespace {

// Puts mass, inertia and mass frame back to the values a new BodyCore starts with, so a failed
// computation leaves no mixture of old and new.
void setUnitMass( PxRigidBody &body ) {
	body.setMass( 1.0f );
	body.setMassSpaceInertiaTensor( PxVec3( 1.0f ) );
	body.setCMassLocalPose( PxTransform() );
}

} // namespace

// Collects each shape's mass properties in the actor's frame, combines them about one centre, then
// splits the tensor into principal moments and a rotation. A bad density or a massless set of
// shapes resets the body to unit mass and returns false; a non-finite mass position returns false
// and leaves the body as it was.
bool PxRigidBodyExt::updateMassAndInertia( PxRigidBody &body, PxReal density, const PxVec3 *massLocalPose ) {
	using namespace internal;
	// Written as a negated comparison so that NaN is rejected too.
	if ( !( density > 0 ) || !std::isfinite( density ) ) {
		PXL_REPORT(
			eINVALID_PARAMETER, "PxRigidBodyExt::updateMassAndInertia: density must be greater than 0 (got %g)", double( density ) );
		setUnitMass( body );
		return false;
	}
	if ( massLocalPose && !massLocalPose->isFinite() ) {
		PXL_REPORT( eINVALID_PARAMETER, "PxRigidBodyExt::updateMassAndInertia: the mass position is not finite" );
		return false;
	}
	struct Part {
		PxReal mass;
		btVector3 centre;
		btMatrix3x3 inertia;
	};
	// Parts are stored because the common centre, which the inertia shift needs, is known only
	// after all shapes are summed.
	std::vector<Part> parts;
	PxReal total = 0;
	btVector3 weighted( 0, 0, 0 );
	const PxU32 n = body.getNbShapes();
	std::vector<PxShape *> shapes( n );
	body.getShapes( shapes.data(), n );
	for ( PxShape *s : shapes ) {
		const auto *shape = static_cast<ShapeImpl *>( s );
		PxReal volume;
		btVector3 centre;
		btMatrix3x3 inertia;
		// Triangle meshes and zero-volume hulls add nothing to the mass.
		if ( !shapeMassProperties( shape->geometry, volume, centre, inertia ) )
			continue;
		const btTransform local = toBt( shape->localPose );
		const PxReal m = density * volume;
		// Into the actor's frame, still about the shape's own centre of mass.
		parts.push_back( { m, local( centre ), local.getBasis() * ( inertia * density ) * local.getBasis().transpose() } );
		total += m;
		weighted += local( centre ) * m;
	}
	// Catches a body with no shapes or only massless ones, and a sum that overflowed, before
	// dividing by total.
	if ( !( total > 0 ) || !std::isfinite( total ) ) {
		setUnitMass( body );
		return false;
	}
	// A supplied position is in the actor's frame and replaces the weighted centre; the tensor is
	// then taken about that point.
	const btVector3 com = massLocalPose ? toBt( *massLocalPose ) : weighted / total;
	btMatrix3x3 tensor( 0, 0, 0, 0, 0, 0, 0, 0, 0 );
	for ( const Part &p : parts ) {
		const btVector3 d = p.centre - com;
		// Parallel axis term |d|² E - d d^T. Two parts of mass 1 at x = 0 and x = 4 have their
		// centre at 2, so each adds diag(0, 4, 4) to its own inertia.
		const btMatrix3x3 shift( d.dot( d ) - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(), d.dot( d ) - d.y() * d.y(),
			-d.y() * d.z(), -d.z() * d.x(), -d.z() * d.y(), d.dot( d ) - d.z() * d.z() );
		tensor = tensor + p.inertia + shift * p.mass;
	}
	btMatrix3x3 axes;
	// Overwrites tensor with its diagonal form and puts the principal directions in axes, so the
	// moments must be read from tensor after this call.
	tensor.diagonalize( axes, btScalar( 1e-5 ), 20 );
	btQuaternion rotation;
	axes.getRotation( rotation );
	body.setMass( total );
	body.setMassSpaceInertiaTensor( PxVec3( tensor[0][0], tensor[1][1], tensor[2][2] ) );
	// The inertia is passed as three numbers, which hold only in the principal frame, so that
	// rotation has to go into the mass pose. Normalising removes float drift from the matrix
	// conversion.
	body.setCMassLocalPose( PxTransform( toPx( com ), toPx( rotation ).getNormalized() ) );
	return true;
}

} // namespace physx
